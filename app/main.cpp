// The program's entry: the application object, the main window, the loop.
#include <QGuiApplication>

#include "toolkit/tapplication.h"
#include "ui/unit1.h"

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  // Ties the windows to the installed menu entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(BUDGET_APP_ID));
  return application.Execute([&application] {
    application.Initialize();
    application.CreateForm(Form1);
    application.Run();
  });
}
