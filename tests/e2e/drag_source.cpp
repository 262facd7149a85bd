// A Qt program that drags a text out of itself, as a Qt or KDE editor moves
// or copies a selection: a press in its window starts the drag of the text
// its command line gives, offering a move (and a copy) or a copy alone. Once
// the drag is over it prints what the target answered, the action it would
// now act on ("move" would delete its text), and runs on until it is ended.
//
//   drag_source TEXT move|copy
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

class DragSource : public QWidget {
 public:
  DragSource(const QString& text, bool move) : text_(text), move_(move) {
    setWindowTitle(QStringLiteral("drag source"));
    resize(200, 100);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* dragged = new QMimeData;
    dragged->setText(text_);
    drag->setMimeData(dragged);
    const Qt::DropAction done = move_ ? drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction)
                                      : drag->exec(Qt::CopyAction);
    const char* said = done == Qt::MoveAction     ? "move"
                       : done == Qt::CopyAction   ? "copy"
                       : done == Qt::IgnoreAction ? "ignore"
                                                  : "other";
    std::printf("%s\n", said);
    std::fflush(stdout);
    // Still running, as an editor is: the target reads the dragged text
    // from here once the drag is over, when the drop is delivered.
  }

 private:
  QString text_;
  bool move_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "move") != 0 && std::strcmp(argv[2], "copy") != 0)) {
    std::fprintf(stderr, "usage: drag_source TEXT move|copy\n");
    return 2;
  }
  QApplication application(argc, argv);
  DragSource source(QString::fromUtf8(argv[1]), std::strcmp(argv[2], "move") == 0);
  source.show();
  return QApplication::exec();
}
