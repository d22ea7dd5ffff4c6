#pragma once

#include <QString>

// The name of the operating-system user this process runs as, as the history of a result records
// who changed it: the account's name from the user database, else $USER or $LOGNAME, else
// "uid {number}".
QString system_user_name();
