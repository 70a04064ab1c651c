#include "core/records/changed.h"

namespace {

std::string ChangedMessage(const std::string& what, const char* next) {
    return what + " は、読み込んだ後で他のユーザーが変更または削除しました。保存していません。" + next;
}

}  // namespace

std::string ChangedSinceReadMessage(const std::string& what) {
    return ChangedMessage(what, "画面を閉じて、読み込み直してから入力してください。");
}

std::string ChangedSinceSearchMessage(const std::string& what) {
    return ChangedMessage(what, "検索し直してから入力してください。");
}
