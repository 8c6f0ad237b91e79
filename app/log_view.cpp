#include "app/log_view.h"

#include "tally/error.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

LogView::LogView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // Tab belongs to the window's focus chain, not to the text.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);

    // The text control paints a selection in the Inactive colours whenever the view lacks the
    // focus; making those invisible hides the selection until the focus comes back.
    QPalette colours = palette();
    colours.setBrush(QPalette::Inactive, QPalette::Highlight, Qt::NoBrush);
    colours.setBrush(QPalette::Inactive, QPalette::HighlightedText, colours.brush(QPalette::Inactive, QPalette::Text));
    setPalette(colours);
}

qsizetype LogView::length() const
{
    // The document counts one separator per block plus the one after the last block; its count
    // is kept up to date by the document, so no copy of the text is made.
    return document()->characterCount() - 1;
}

void LogView::appendLine(const QString& text)
{
    // The last block is empty when the view is empty or ends with a line break: the line goes
    // there and the break after it keeps the next one on its own. Otherwise the user has typed
    // at the end without Enter, and the line goes after a break of its own, with none after it.
    const bool startsOwnLine = document()->lastBlock().length() == 1;
    if (length() + text.size() + 1 > kCapacity) {
        throw tally::Error(u"RichEdit line insertion error");
    }

    // With undo off for the insertion it cannot be taken back, and the document drops the
    // history the user's earlier edits had, as those positions no longer hold.
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(startsOwnLine ? text + QChar(u'\n') : QChar(u'\n') + text);
    document()->setUndoRedoEnabled(true);

    // The caret already at the end moves along with the insertion; setting it, and scrolling
    // to it, on every line would cost more than the insertion itself when a run adds thousands.
    if (textCursor().position() != cursor.position()) {
        setTextCursor(cursor);
    }
    if (!m_scrollPending) {
        m_scrollPending = true;
        // Once the run gives control back, the view shows its newest line.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_scrollPending = false;
                ensureCursorVisible();
            },
            Qt::QueuedConnection);
    }
}
