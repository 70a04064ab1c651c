// Category words, marks and image positions of the structure windows.
// kbn: 0 parts, 1 unit, 2 body, 3 set; -1 = no item record.
#pragma once

const char* KbnText(int kbn);            // "Parts", "Unit", "Body", "Set"; "" otherwise
const char* KbnMark(int kbn);            // "＊", "□", "■", "☆"; "" otherwise
int RootImage(int kbn);                  // 2, 1, 0, 9; -1 otherwise
int ChildImage(int kbn, int checkFlag);  // 7/8, 5/6, 0, 9; -1 otherwise
