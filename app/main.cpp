// The program's entry: the application object, the main window, the loop.
#include "toolkit/tapplication.h"
#include "ui/unit1.h"

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  return application.Execute([&application] {
    application.Initialize();
    application.CreateForm(Form1);
    application.Run();
  });
}
