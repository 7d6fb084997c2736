#pragma once

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

// Page "Optionen": encoding, priority, HTML with its text part, receipt, the unsubscribe
// target with the list's name and the blind-copy batches.
class OptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit OptionsPage(QWidget *parent = nullptr);

    // The two encoding options; the group's ids are the indices 0 MIME and 1 UUEncode.
    QButtonGroup *optEncodeType() const { return m_optEncodeType; }
    QRadioButton *optEncodeType(int index) const;
    QComboBox *cboPriority() const { return m_cboPriority; }
    QCheckBox *ckHtml() const { return m_ckHtml; }
    QCheckBox *ckReceipt() const { return m_ckReceipt; }
    QCheckBox *chkTextteil() const { return m_chkTextteil; }
    QLineEdit *txtAbmeldung() const { return m_txtAbmeldung; }
    QLineEdit *txtListenname() const { return m_txtListenname; }
    QCheckBox *chkBCC() const { return m_chkBCC; }
    QComboBox *cboBCC() const { return m_cboBCC; }
    // Whether "Mail senden" asks once more, naming the number of recipients.
    QCheckBox *chkRueckfrage() const { return m_chkRueckfrage; }

private:
    QButtonGroup *m_optEncodeType;
    QComboBox *m_cboPriority;
    QCheckBox *m_ckHtml;
    QCheckBox *m_ckReceipt;
    QCheckBox *m_chkTextteil;
    QLineEdit *m_txtAbmeldung;
    QLineEdit *m_txtListenname;
    QCheckBox *m_chkBCC;
    QComboBox *m_cboBCC;
    QCheckBox *m_chkRueckfrage;
};
