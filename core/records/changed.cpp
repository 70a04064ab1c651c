/*
 * Each message joins the caller's record name to one shared sentence and appends its own closing
 * instruction, so the wording matches everywhere.
 */
#include "core/records/changed.h"

namespace {

// next is the closing instruction, appended unchanged after the shared sentence.
std::string ChangedMessage(const std::string& what, const char* next) {
    return what + " は、読み込んだ後で他のユーザーが変更または削除しました。" + next;
}

}  // namespace

std::string ChangedSinceReadMessage(const std::string& what) {
    return ChangedMessage(what, "保存していません。画面を閉じて、読み込み直してから入力してください。");
}

std::string ChangedSinceSearchMessage(const std::string& what) {
    return ChangedMessage(what, "保存していません。検索し直してから入力してください。");
}

std::string ChangedNotRemovedMessage(const std::string& what) {
    return ChangedMessage(what, "削除していません。読み込み直してください。");
}
