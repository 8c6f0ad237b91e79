#include "app/qt/log_view.h"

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

namespace {

// The document's lines, one per block, as the append rule reads them.
class DocumentLines : public window_rules::ViewLines {
public:
    explicit DocumentLines(const QTextDocument& document)
        : m_document(document)
    {
    }
    std::size_t length() const override { return static_cast<std::size_t>(m_document.characterCount() - 1); }
    std::size_t lineCount() const override { return static_cast<std::size_t>(m_document.blockCount()); }
    std::size_t lineLength(std::size_t index) const override
    {
        // A block's length counts the separator after it.
        return static_cast<std::size_t>(m_document.findBlockByNumber(static_cast<int>(index)).length() - 1);
    }

private:
    const QTextDocument& m_document;
};

} // namespace

void LogView::appendLine(const QString& text)
{
    const std::u16string_view line(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
    if (m_gathered.gathering()) {
        m_gathered.appendLine(line);
        return;
    }
    applyEdit(window_rules::planAppend(DocumentLines(*document()), line, window_rules::kViewCapacity));
}

void LogView::beginAppending()
{
    if (!m_gathered.gathering()) {
        // The text as it is, each block's separator a line break; a line separator the user typed
        // (Shift+Enter) stays within its line, as the rule sees it on the document itself.
        QString text = document()->toRawText();
        text.replace(QChar::ParagraphSeparator, QChar(u'\n'));
        m_gathered.begin(text.toStdU16String());
    }
}

void LogView::endAppending()
{
    if (const std::optional<window_rules::AppendEdit> edit = m_gathered.end()) {
        applyEdit(*edit);
    }
}

void LogView::applyEdit(const window_rules::AppendEdit& edit)
{
    // With undo off for the edit it cannot be taken back, and the document drops the history
    // the user's earlier edits had, as those positions no longer hold.
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    if (edit.dropLength >= static_cast<std::size_t>(length())) {
        // A run whose lines fill the view on their own replaces all of it in one edit, rather than
        // the old text giving way first and the document laying out what is left.
        cursor.select(QTextCursor::Document);
    } else {
        if (edit.dropLength > 0) {
            cursor.setPosition(static_cast<int>(edit.dropLength), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.movePosition(QTextCursor::End);
    }
    cursor.insertText(QString::fromStdU16String(edit.insert));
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
