// A limit for the start-up benchmark: one QLabel in a top-level window the
// size of the budget window, the least that shapes and paints text.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(568, 729);
  auto* label = new QLabel(QStringLiteral("Доход"), &window);
  label->move(26, 157);
  window.show();
  return QApplication::exec();
}
