#include <QApplication>
#include <QIcon>
#include <string>
#include <vector>

#include "app/app_strings.h"
#include "app/korvante_app.h"

int main(int argc, char* argv[])
{
    QApplication qapp(argc, argv);
    Q_INIT_RESOURCE(resources);
    UseChineseLocale();
    InstallQtTranslations(qapp);
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    QApplication::setOrganizationName(QString::fromUtf8(kProfileCompany));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/app_icon.png")));

    std::vector<std::string> args;
    const QStringList all = QApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());

    // Dialogs of the start-up close before the main window exists.
    QApplication::setQuitOnLastWindowClosed(false);
    KorvanteApplication app;
    const bool started = app.InitInstance(args);
    QApplication::setQuitOnLastWindowClosed(true);
    if (started) qapp.exec();
    const int code = app.ExitInstance();
    // A second copy that could not reach the running one, and a copy refused
    // the start-up folder, say so by the code too.
    if ((app.EndedAsSecondCopy() && !app.HandedOver()) || app.RefusedFolder()) return 1;
    return code;
}
