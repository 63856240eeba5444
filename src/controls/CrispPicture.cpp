#include "controls/CrispPicture.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

class CrispIconEngine : public QIconEngine {
public:
    explicit CrispIconEngine(const QImage& picture)
        : m_picture(picture)
    {
    }

    QIconEngine* clone() const override { return new CrispIconEngine(m_picture); }
    bool isNull() override { return m_picture.isNull(); }

    // The picture's size, or smaller to fit `size`, as Qt's own pixmap icons answer.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const QSize own = m_picture.size();
        if (own.width() <= size.width() && own.height() <= size.height())
            return own;
        return own.scaled(size, Qt::KeepAspectRatio);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return { m_picture.size() }; }

    // `size` is in device pixels here (QIcon asks for the logical size times the ratio): the
    // picture fills it, keeping its proportions.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const QSize target = m_picture.size().scaled(size, Qt::KeepAspectRatio);
        QPixmap pixmap = QPixmap::fromImage(scaledPicture(m_picture, target));
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }

    QPixmap scaledPixmap(
        const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // QIcon hands over the size in device pixels already.
        (void)scale;
        return pixmap(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatio();
        const QSize logical = actualSize(rect.size(), mode, state);
        QPixmap shown = pixmap(logical * ratio, mode, state);
        shown.setDevicePixelRatio(ratio);
        const QPoint corner = rect.topLeft()
            + QPoint((rect.width() - logical.width()) / 2, (rect.height() - logical.height()) / 2);
        painter->drawPixmap(QRect(corner, logical), shown);
    }

private:
    QImage m_picture;
};

} // namespace

QImage scaledPicture(const QImage& picture, QSize deviceSize)
{
    if (picture.isNull() || deviceSize.isEmpty() || deviceSize == picture.size())
        return picture;
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int timesX = (deviceSize.width() + source.width() - 1) / source.width();
    const int timesY = (deviceSize.height() + source.height() - 1) / source.height();
    const QImage repeated = source.scaled(source.width() * timesX, source.height() * timesY,
        Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (repeated.size() == deviceSize)
        return repeated;
    return repeated.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap crispPixmap(const QImage& picture, qreal devicePixelRatio)
{
    const QSize device(
        qRound(picture.width() * devicePixelRatio), qRound(picture.height() * devicePixelRatio));
    QPixmap pixmap = QPixmap::fromImage(scaledPicture(picture, device));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon crispIcon(const QImage& picture) { return QIcon(new CrispIconEngine(picture)); }

QIcon crispIcon(const QString& picturePath) { return crispIcon(QImage(picturePath)); }
