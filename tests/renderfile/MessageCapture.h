/*
 * Swaps in a Qt message handler that appends each text to one static list. All instances share
 * that list, so captures must not overlap: constructing a second one empties what the first has
 * gathered.
 */
#pragma once

#include <QStringList>
#include <QtGlobal>

// Qt's messages (qDebug and the rest) while it lives, in order.
class MessageCapture
{
public:
    MessageCapture()
        : m_previous(qInstallMessageHandler(&MessageCapture::handle))
    {
        messages().clear();
    }
    // Puts back whichever handler was active before construction.
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList taken() const { return messages(); }

private:
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        messages().append(message);
    }

    QtMessageHandler m_previous;
};
