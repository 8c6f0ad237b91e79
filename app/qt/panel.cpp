#include "app/qt/panel.h"

#include <QPainter>

Panel::Panel(const QString& caption, QWidget* parent)
    : QFrame(parent)
    , m_caption(caption)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void Panel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // Child widgets paint over this, so the caption only shows where nothing covers it.
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, m_caption);
}
