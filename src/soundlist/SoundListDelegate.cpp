#include "soundlist/SoundListDelegate.h"

#include "soundlist/SoundScan.h"

#include "controls/CrispPicture.h"

#include <QBitmap>
#include <QPainter>
#include <QPolygon>

SoundListDelegate::SoundListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void SoundListDelegate::setUseWallpaper(bool useWallpaper) { m_useWallpaper = useWallpaper; }

void SoundListDelegate::setWallpapers(const QImage& wallBitmap, const QImage& wallSelectedBitmap)
{
    m_wallBitmap = wallBitmap;
    m_wallSelBitmap = wallSelectedBitmap;
}

void SoundListDelegate::setFileIcon(const QPixmap& midiIcon)
{
    m_fileIcon = midiIcon;
    m_shownFileIcon = QPixmap();
}

const QPixmap& SoundListDelegate::fileIconAt(qreal devicePixelRatio) const
{
    if (m_shownFileIcon.isNull() || m_shownFileIcon.devicePixelRatio() != devicePixelRatio)
        m_shownFileIcon = crispPixmap(m_fileIcon.toImage(), devicePixelRatio);
    return m_shownFileIcon;
}

QPixmap SoundListDelegate::maskedFileIcon(const QImage& midiIcon)
{
    if (midiIcon.isNull())
        return {};
    const QImage rgb = midiIcon.convertToFormat(QImage::Format_RGB32);
    QPixmap pixmap = QPixmap::fromImage(rgb);
    pixmap.setMask(QBitmap::fromImage(rgb.createMaskFromColor(kMaskColour, Qt::MaskInColor)));
    return pixmap;
}

void SoundListDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    drawRow(painter, option, index);
}

QSize SoundListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The row spans the list's width; only the height is ours.
    return { 1, kRowHeight };
}

void SoundListDelegate::drawRow(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect rect = option.rect;
    const int row = index.row();
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus;
    const QPalette& palette = option.palette;

    painter->save();
    painter->setClipRect(rect);

    // 1. Background.
    const QImage& bitmap = selected ? m_wallSelBitmap : m_wallBitmap;
    if (m_useWallpaper && !bitmap.isNull())
        drawWallpaper(painter, bitmap, row, rect);
    else
        painter->fillRect(rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));

    // 2. MIDI marking; a row with empty text has no entry worth asking for.
    QColor textColour = selected ? palette.color(QPalette::HighlightedText) : QColor(kTeal);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const auto* entry
            = reinterpret_cast<const SoundEntry*>(index.data(Qt::UserRole).value<quintptr>());
        if (entry && entry->kind == SoundKind::Midi) {
            if (!m_fileIcon.isNull())
                painter->drawPixmap(rect.left() + rect.width() - 22, rect.top(),
                    fileIconAt(painter->device()->devicePixelRatio()));
            if (!focused)
                textColour = QColor(kOlive);
        }
    }

    // 3, 4. The text over what is there, from 2 pixels in; it may run over the symbol.
    if (!text.isEmpty()) {
        // Smoothed and hinted as Qt draws text everywhere else: unsmoothed 11-pixel text
        // spaces its letters unevenly ("Moming" for "Morning").
        QFont font = option.font;
        font.setPixelSize(kFontPixelSize);
        painter->setFont(font);
        painter->setPen(textColour);
        painter->drawText(QRect(rect.left() + 2, rect.top(), rect.width() - 2, rect.height()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }

    // What the list box adds after its owner drawing: the focus frame.
    if (focused)
        drawFocusRect(painter, rect);
    painter->restore();
}

void SoundListDelegate::drawWallpaper(
    QPainter* painter, const QImage& bitmap, int row, const QRect& rect) const
{
    // Line y of row row shows bitmap line (row * row height + y) mod H, so the wallpaper
    // is fixed to the rows and moves with them when the list scrolls.
    const int H = bitmap.height();
    const int W = bitmap.width();
    const int RH = rect.height();
    int line = int((qint64(row) * RH) % H);
    for (int y = 0; y < RH;) {
        const int run = std::min(RH - y, H - line);
        // Rows wider than the bitmap repeat it across.
        for (int x = 0; x < rect.width(); x += W) {
            const int width = std::min(W, rect.width() - x);
            painter->drawImage(
                QPoint(rect.left() + x, rect.top() + y), bitmap, QRect(0, line, width, run));
        }
        y += run;
        line = 0;
    }
}

void SoundListDelegate::drawFocusRect(QPainter* painter, const QRect& rect)
{
    // Every other pixel of the row's outline, inverted.
    QPolygon dots;
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    auto dot = [&](int x, int y) {
        if (((x - l) + (y - t)) % 2 == 0)
            dots << QPoint(x, y);
    };
    for (int x = l; x <= r; ++x) {
        dot(x, t);
        if (b != t)
            dot(x, b);
    }
    for (int y = t + 1; y < b; ++y) {
        dot(l, y);
        if (r != l)
            dot(r, y);
    }
    painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter->setPen(QColor(Qt::white));
    painter->drawPoints(dots);
}
