#pragma once

#include <QObject>

class OptionsPage;
class ServerPage;

// The six option values of a mailing. Each follows its control whenever the control
// changes, by the user or by the program; the encoding choice also governs which
// options are available.
class OptionValues : public QObject {
    Q_OBJECT
public:
    OptionValues(OptionsPage *options, ServerPage *server, QObject *parent = nullptr);

    bool UseAuthentication() const { return m_useAuthentication; }
    bool UsePopAuthentication() const { return m_usePopAuthentication; }
    bool AsHTML() const { return m_asHtml; }
    int EncodeType() const { return m_encodeType; }
    int Priority() const { return m_priority; }
    bool Receipt() const { return m_receipt; }

protected:
    // Only the arrow keys change the priority; typing is discarded.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void encodingChosen(int index);

    OptionsPage *m_options;
    ServerPage *m_server;
    bool m_useAuthentication = false;
    bool m_usePopAuthentication = false;
    bool m_asHtml = false;
    int m_encodeType = 0;
    int m_priority = 0;
    bool m_receipt = false;
};
