#include "messagepresenter.h"

#include <QApplication>
#include <QMessageBox>

void MessageBoxPresenter::critical(const QString &title, const QString &text)
{
    // A message box needs a widget application; without one the message can
    // only go to Qt's message output.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCritical("%s: %s", qUtf8Printable(title), qUtf8Printable(text));
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
