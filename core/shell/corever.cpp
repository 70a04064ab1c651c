// Program identity shared by the windows and velmo-cli.
#include "core/shell/corever.h"

#include "common/velmo_version.h"

const char* const kAppTitle = "構成表管理ﾌﾟﾛｸﾞﾗﾑ";
const char* const kVersionText = "Ver " VELMO_VERSION;
