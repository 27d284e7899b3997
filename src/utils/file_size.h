#pragma once

#include <QString>

// The short size text of a byte count: "0 B", "1.00 B", "1.13 KB", "50.00 MB" — two decimals, "." as the
// separator, units B, KB, MB, GB, TB (larger counts stay in TB).
QString getFileSizeString(qint64 bytes);
