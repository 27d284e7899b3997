#include "utils/file_size.h"

#include <cmath>

QString getFileSizeString(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0 B");
    static const char* const units[] = {" B", " KB", " MB", " GB", " TB"};
    const int index = std::min(4, static_cast<int>(std::floor(std::log(double(bytes)) / std::log(1024.0))));
    const double value = double(bytes) / std::pow(1024.0, index);
    // Halfway values round up: add half a hundredth before cutting to two decimals.
    const double rounded = std::floor(value * 100.0 + 0.5) / 100.0;
    return QString::number(rounded, 'f', 2) % QLatin1String(units[index]);
}
