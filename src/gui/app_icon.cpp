#include "gui/app_icon.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtEndian>

#include <memory>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

namespace {

// Window icons bigger than this are left to the full icon: a title bar and a
// task bar ask for far smaller ones, and the biggest image costs the most.
constexpr int LISTED_MAX = 64;

struct IcoImage {
    QSize size;
    qint64 offset = 0;
    qint64 length = 0;
};

// The images listed in an .ico file's directory, when every one is a PNG.
std::optional<std::vector<IcoImage>> png_directory(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = f.read(6);
    if (head.size() != 6 || qFromLittleEndian<quint16>(head.constData()) != 0 ||
        qFromLittleEndian<quint16>(head.constData() + 2) != 1)
        return std::nullopt;
    const int count = qFromLittleEndian<quint16>(head.constData() + 4);
    const QByteArray dir = f.read(16LL * count);
    if (count == 0 || dir.size() != 16 * count)
        return std::nullopt;
    std::vector<IcoImage> out;
    for (int i = 0; i < count; ++i) {
        const char* e = dir.constData() + 16 * i;
        const int w = static_cast<unsigned char>(e[0]);
        const int h = static_cast<unsigned char>(e[1]);
        IcoImage img{QSize(w == 0 ? 256 : w, h == 0 ? 256 : h), qFromLittleEndian<quint32>(e + 12),
                     qFromLittleEndian<quint32>(e + 8)};
        if (!f.seek(img.offset) || f.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8) ||
            img.offset + img.length > f.size())
            return std::nullopt;
        out.push_back(img);
    }
    return out;
}

class IcoIconEngine final : public QIconEngine {
public:
    IcoIconEngine(QString file, std::vector<IcoImage> images)
        : file_(std::move(file)), images_(std::move(images)), decoded_(images_.size()) {}

    QIconEngine* clone() const override { return new IcoIconEngine(*this); }
    QString key() const override { return u"mf_ico"_s; }
    bool isNull() override { return images_.empty(); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        if (mode != QIcon::Normal)
            return full().availableSizes(mode, state);
        QList<QSize> sizes;
        for (const IcoImage& img : images_)
            if (img.size.width() <= LISTED_MAX && img.size.height() <= LISTED_MAX)
                sizes << img.size;
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (mode != QIcon::Normal)
            return full().actualSize(size, mode, state);
        const QSize have = images_[best(size)].size;
        return have.width() <= size.width() && have.height() <= size.height()
                   ? have
                   : have.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (mode != QIcon::Normal)
            return full().pixmap(size, mode, state);
        const std::size_t at = best(size);
        if (decoded_[at].isNull()) {
            QFile f(file_);
            if (f.open(QIODevice::ReadOnly) && f.seek(images_[at].offset))
                decoded_[at] = QPixmap::fromImage(QImage::fromData(f.read(images_[at].length), "PNG"));
            if (decoded_[at].isNull())
                return full().pixmap(size, mode, state);
        }
        const QSize want = actualSize(size, mode, state);
        const QPixmap& pm = decoded_[at];
        return pm.size() == want ? pm : pm.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        pm.setDevicePixelRatio(ratio);
        const QSize shown = pm.deviceIndependentSize().toSize();
        painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                          (rect.height() - shown.height()) / 2),
                                  shown),
                            pm);
    }

private:
    // The smallest image at least as big as `size`, else the biggest.
    std::size_t best(const QSize& size) const {
        std::optional<std::size_t> fit;
        std::size_t biggest = 0;
        for (std::size_t i = 0; i < images_.size(); ++i) {
            const QSize s = images_[i].size;
            if (s.width() * s.height() > images_[biggest].size.width() * images_[biggest].size.height())
                biggest = i;
            if (s.width() >= size.width() && s.height() >= size.height() &&
                (!fit || s.width() * s.height() < images_[*fit].size.width() * images_[*fit].size.height()))
                fit = i;
        }
        return fit.value_or(biggest);
    }

    // Other modes (a disabled look) come from the whole icon, read once.
    QIcon& full() {
        if (!full_)
            full_ = std::make_shared<QIcon>(file_);
        return *full_;
    }

    QString file_;
    std::vector<IcoImage> images_;
    std::vector<QPixmap> decoded_;
    std::shared_ptr<QIcon> full_;
};

} // namespace

QIcon app_icon(const QString& file) {
    if (auto images = png_directory(file))
        return QIcon(new IcoIconEngine(file, std::move(*images)));
    return QIcon(file);
}

} // namespace mf::gui
