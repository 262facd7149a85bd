// A limit for the start-up benchmark: the least a Qt Widgets program can
// show, one empty top-level QWidget the size of the budget window.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(568, 729);
  window.show();
  return QApplication::exec();
}
