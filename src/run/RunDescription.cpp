#include "run/RunDescription.h"

#include <QJsonArray>

QJsonObject RunDescription::toJson() const
{
    QJsonArray pdfs;
    for (const MessagePdfSource &pdf : messagePdfs)
        pdfs.append(QJsonObject{{"path", pdf.path}, {"text", pdf.text}, {"author", pdf.author}, {"title", pdf.title}});
    return QJsonObject{
        {"messagePdfs", pdfs},
        {"fieldNames", QJsonArray::fromStringList(fieldNames)},
        {"bccBatch", bccBatch},
        {"subject", subject},
        {"message", message},
        {"attachments", QJsonArray::fromStringList(attachments)},
        {"from", from},
        {"fromName", fromName},
        {"replyTo", replyTo},
        {"asHtml", asHtml},
        {"encodeType", encodeType},
        {"priority", priority},
        {"receipt", receipt},
        {"useAuthentication", useAuthentication},
        {"usePopAuthentication", usePopAuthentication},
        {"htmlTextPart", htmlTextPart},
        {"unsubscribe", unsubscribe},
        {"listId", listId},
        {"smtpHost", smtpHost},
        {"smtpPort", smtpPort},
        {"pop3Host", pop3Host},
        {"pop3Port", pop3Port},
        {"username", username},
        {"limits", limits.toJson()},
    };
}

RunDescription RunDescription::fromJson(const QJsonObject &json)
{
    RunDescription d;
    for (const QJsonValue &name : json["fieldNames"].toArray())
        d.fieldNames << name.toString();
    d.bccBatch = json["bccBatch"].toInt();
    d.subject = json["subject"].toString();
    d.message = json["message"].toString();
    for (const QJsonValue &path : json["attachments"].toArray())
        d.attachments << path.toString();
    for (const QJsonValue &value : json["messagePdfs"].toArray()) {
        const QJsonObject pdf = value.toObject();
        d.messagePdfs.append(
            {pdf["path"].toString(), pdf["text"].toString(), pdf["author"].toString(), pdf["title"].toString()});
    }
    d.from = json["from"].toString();
    d.fromName = json["fromName"].toString();
    d.replyTo = json["replyTo"].toString();
    d.asHtml = json["asHtml"].toBool();
    d.encodeType = json["encodeType"].toInt();
    d.priority = json["priority"].toInt(3);
    d.receipt = json["receipt"].toBool();
    d.useAuthentication = json["useAuthentication"].toBool();
    d.usePopAuthentication = json["usePopAuthentication"].toBool();
    d.htmlTextPart = json["htmlTextPart"].toBool(true);
    d.unsubscribe = json["unsubscribe"].toString();
    d.listId = json["listId"].toString();
    d.smtpHost = json["smtpHost"].toString();
    d.smtpPort = json["smtpPort"].toInt(25);
    d.pop3Host = json["pop3Host"].toString();
    d.pop3Port = json["pop3Port"].toInt(110);
    d.username = json["username"].toString();
    d.limits = SendingLimits::fromJson(json["limits"].toObject());
    return d;
}
