// The program's entry: the application object, the main window, the loop.
#include <QGuiApplication>

#include "desktop/fonts.h"
#include "desktop/translations.h"
#include "toolkit/tapplication.h"
#include "ui/unit1.h"

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  // Ties the windows to the installed menu entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(BUDGET_APP_ID));
  // The font the window is laid out in, registered before any widget exists:
  // registering later makes Qt resolve every font again.
  toolkit::EnsureDesktopFont(QStringLiteral("Tahoma"));
  // Every text of the window is Russian, Qt's own too (a field's context
  // menu), whatever language the desktop is set to.
  toolkit::LoadQtTranslations(QStringLiteral("ru"));
  return application.Execute([&application] {
    application.Initialize();
    application.CreateForm(Form1);
    application.Run();
  });
}
