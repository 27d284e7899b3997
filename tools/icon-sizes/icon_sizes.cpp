// Writes the program icon in the sizes of the hicolor icon theme: icon_sizes SOURCE.png FOLDER SIZE...
// gives FOLDER/SIZExSIZE/apps/de.tessaro.Brevimo.png for each size. Smooth scaling of the one source picture,
// so the same source always gives the same files.
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: icon_sizes SOURCE.png FOLDER SIZE...\n");
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull())
    {
        std::fprintf(stderr, "icon_sizes: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i)
    {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size <= 0)
        {
            std::fprintf(stderr, "icon_sizes: not a size: %s\n", argv[i]);
            return 2;
        }
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QImage scaled = source.size() == QSize(size, size)
                                  ? source
                                  : source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImageWriter writer(apps + QStringLiteral("/de.tessaro.Brevimo.png"), "png");
        if (!QDir().mkpath(apps) || !writer.write(scaled.convertToFormat(QImage::Format_ARGB32)))
        {
            std::fprintf(stderr, "icon_sizes: cannot write %s\n", qPrintable(writer.fileName()));
            return 1;
        }
    }
    return 0;
}
