/*
 * Keeps the program's numbered message texts in one switch and builds the formatted messages from
 * them. "%d" and "%s" are filled in by plain string replacement rather than printf formatting, so
 * inserted values are never read as format codes.
 */
#include "StampoloMessages.h"

QString StampoloMessages::Text(int id) {
    switch (id) {
    case kMessageLandscapeOnly:
        return QStringLiteral("This application only allows printing in landscape mode.");
    case kMessageLetterOnly:
        return QStringLiteral("This application only prints to letter size paper.");
    case kMessageImageClipped:
        return QStringLiteral("Image will be clipped.");
    case kMessagePageLabel:
        return QStringLiteral("Page %d");
    case kMessageSettingsKey:
        return QStringLiteral("Software\\Tollwick\\Stampolo");
    case kMessageAlignmentTitle:
        return QStringLiteral("Print Alignment");
    case kMessageAlignmentNotSaved:
        return QStringLiteral("ERROR: Unable to save the alignment settings.");
    case kMessagePageOfPages:
        return QStringLiteral("Page %d of %d");
    case kMessageNotValidFile:
        return QStringLiteral("%s is not a valid Stampolo file.");
    default:
        return {};
    }
}

QString StampoloMessages::PageLabel(int pageNumber) {
    // Every "%d" is replaced: PageLabel(3) gives "Page 3".
    return Text(kMessagePageLabel).replace(QLatin1String("%d"), QString::number(pageNumber));
}

QString StampoloMessages::PageOfPages(int pageNumber, int pageCount) {
    QString text = Text(kMessagePageOfPages);
    // Each call replaces the first "%d" still left, so PageOfPages(2, 5) gives "Page 2 of 5"; the
    // order of the two calls decides which number goes where.
    text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(pageNumber));
    text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(pageCount));
    return text;
}

QString StampoloMessages::NotValidFile(const QString& fileName) {
    // The name is put in after the lookup so that a "%" in it stays as it is.
    QString text = Text(kMessageNotValidFile);
    return text.replace(text.indexOf(QLatin1String("%s")), 2, fileName);
}

QString StampoloMessages::CannotOpen(const QString& fileName, const QString& reason) {
    // arg with two strings fills both markers in one pass, so a "%2" inside the file name is not
    // replaced by the reason.
    return QStringLiteral("%1 could not be opened (%2).").arg(fileName, reason);
}

QString StampoloMessages::PictureUnreadable(int pageNumber) {
    return PageLabel(pageNumber) + QStringLiteral(": the picture cannot be read; the page is left blank.");
}

QString StampoloMessages::OpenFailed(const QString& fileName, const QString& reason) {
    // An empty reason means the file opened but failed the checks, since CStampoloDoc leaves
    // OpenError empty in that case.
    return reason.isEmpty() ? NotValidFile(fileName) : CannotOpen(fileName, reason);
}
