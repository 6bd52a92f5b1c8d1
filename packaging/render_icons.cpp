// Writes the window icon as the PNG files of an icon theme:
//   mf_render_icons <app.ico> <out-folder> <icon-name> <size>...
// gives <out-folder>/<size>x<size>/apps/<icon-name>.png for every size. A size
// the .ico holds is copied as drawn (the small ones are drawn for their size);
// any other size is scaled down from the nearest larger picture.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <cstdio>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "mf_render_icons: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5)
        return fail(u"usage: mf_render_icons <app.ico> <out-folder> <icon-name> <size>..."_s);

    // Every picture of the .ico, by its width.
    std::map<int, QImage> drawn;
    QImageReader reader(args[1]);
    do {
        QImage image = reader.read();
        if (image.isNull())
            break;
        if (image.width() == image.height())
            drawn[image.width()] = image.convertToFormat(QImage::Format_ARGB32);
    } while (reader.jumpToNextImage());
    if (drawn.empty())
        return fail(u"no square picture in "_s + args[1] + u": "_s + reader.errorString());

    for (qsizetype i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size < 1)
            return fail(u"not a size: "_s + args[i]);
        const auto it = drawn.lower_bound(size);
        if (it == drawn.end())
            return fail(u"no picture of %1 pixels or more to scale from"_s.arg(size));
        const QImage image = it->first == size ? it->second
                                               : it->second.scaled(size, size, Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation);
        const QString edge = QString::number(size);
        const QString folder = args[2] + u"/"_s + edge + u"x"_s + edge + u"/apps"_s;
        if (!QDir().mkpath(folder))
            return fail(u"cannot make "_s + folder);
        const QString file = folder + u"/"_s + args[3] + u".png"_s;
        if (!image.save(file, "PNG"))
            return fail(u"cannot write "_s + file);
    }
    return 0;
}
