/*
 * Maps a category number to its display word, its mark and its image positions. Any number other
 * than 0 to 3 gives "" or -1.
 */
#include "core/structure/kbntext.h"

const char* KbnText(int kbn) {
    switch (kbn) {
        case 0: return "Parts";
        case 1: return "Unit";
        case 2: return "Body";
        case 3: return "Set";
        default: return "";
    }
}

const char* KbnMark(int kbn) {
    switch (kbn) {
        case 0: return "＊";
        case 1: return "□";
        case 2: return "■";
        case 3: return "☆";
        default: return "";
    }
}

int RootImage(int kbn) {
    switch (kbn) {
        case 0: return 2;
        case 1: return 1;
        case 2: return 0;
        case 3: return 9;
        default: return -1;
    }
}

// checkFlag 1 picks the alternate image, and only for categories 0 and 1.
int ChildImage(int kbn, int checkFlag) {
    switch (kbn) {
        case 0: return checkFlag == 1 ? 8 : 7;
        case 1: return checkFlag == 1 ? 6 : 5;
        case 2: return 0;
        case 3: return 9;
        default: return -1;
    }
}
