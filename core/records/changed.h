// The refusal of a save whose record is no longer as this desk read it:
// another desk changed or removed it since (its RowStamp differs). Every
// window and command that checks a stamp before it writes says it with one
// of these, so the sentence stays the same everywhere.
#pragma once
#include <string>

// what names the record as the user knows it ("品番 E1", "取引先 T1",
// "構成 (親 B1 → 子 U1)"). For a record a dialog shows: the user closes the
// dialog and opens the record again.
// "<what> は、読み込んだ後で他のユーザーが変更または削除しました。保存していません。
//  画面を閉じて、読み込み直してから入力してください。"
std::string ChangedSinceReadMessage(const std::string& what);

// The same for a row of a searched list (the production plan): the user
// searches again. "<what> は、…保存していません。検索し直してから入力してください。"
std::string ChangedSinceSearchMessage(const std::string& what);

// The same for a record a window removes: "<what> は、…変更または削除しました。
// 削除していません。読み込み直してください。"
std::string ChangedNotRemovedMessage(const std::string& what);
