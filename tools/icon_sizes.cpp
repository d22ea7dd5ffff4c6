// Build-time tool: scales the logo to the icon theme's sizes.
//   icon_sizes LOGO OUTDIR NAME SIZE...  writes OUTDIR/{SIZE}x{SIZE}/apps/NAME.png
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: icon_sizes LOGO OUTDIR NAME SIZE...\n");
        return 2;
    }
    const QImage logo(QString::fromLocal8Bit(argv[1]));
    if (logo.isNull()) {
        std::fprintf(stderr, "icon_sizes: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        const QString folder = out + QStringLiteral("/%1x%1/apps").arg(size);
        const QImage icon = logo.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (size <= 0 || !QDir().mkpath(folder) ||
            !icon.save(folder + QLatin1Char('/') + name + QLatin1String(".png"))) {
            std::fprintf(stderr, "icon_sizes: cannot write the %s-pixel icon\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
