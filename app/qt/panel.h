#pragma once

#include <QFrame>
#include <QString>

// A raised bar with a caption drawn centred behind whatever it holds.
class Panel : public QFrame {
    Q_OBJECT

public:
    explicit Panel(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};
