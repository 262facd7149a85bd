// The floor for the start-up benchmark: a plain Qt program with the same 17
// widgets at the same places, in the same fonts, colours and style as the
// budget window, Qt's own texts in Russian as in the program, built without
// the program's own layer.
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <QTranslator>
#include <QWidget>
#include <iterator>

namespace {

struct Control {
  const char* caption;
  int left, top, width, height;
};

// Windows, with the inner light line of sunken field edges in the 3D face
// colour rather than the window's green, as the budget window draws them.
class GreyEdges : public QProxyStyle {
 public:
  GreyEdges() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if ((element == PE_Frame || element == PE_FrameLineEdit) && frame != nullptr &&
        (option->state & State_Sunken) != 0) {
      QStyleOptionFrame edge(*frame);
      edge.palette.setBrush(QPalette::Window, frame->palette.button());
      QProxyStyle::drawPrimitive(element, &edge, painter, widget);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

QFont Tahoma(int pixels) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication::setStyle(new GreyEdges);
  QApplication application(argc, argv);
  // A field's context menu in Russian, as any Russian Qt program has it.
  QTranslator translator;
  if (translator.load(QStringLiteral("qtbase_ru"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&translator);
  }
  // hasFamily() would run fontconfig's alias substitution, about a million
  // instructions more than listing the families the database has read.
  if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
  }

  QWidget window;
  window.setWindowTitle(QStringLiteral("Расчёт бюджета семьи"));
  window.resize(568, 729);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(192, 220, 192));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.setFont(Tahoma(11));

  // The labels' final bounds in the budget window, where each caption has
  // been measured in Tahoma at 13 px; a plain program states them.
  const Control labels[] = {{"Доход", 26, 157, 37, 16},       {"Продукты", 24, 197, 58, 16},
                            {"Одежда", 24, 237, 47, 16},      {"Учёба", 26, 277, 35, 16},
                            {"Развлечения", 22, 318, 76, 16}, {"Остаток", 24, 358, 48, 16},
                            {"Вывод", 24, 421, 38, 16}};
  QLabel* captions[std::size(labels)] = {};
  for (const Control& c : labels) {
    auto* label = new QLabel(QString::fromUtf8(c.caption), &window);
    captions[&c - labels] = label;
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(c.left, c.top, c.width, c.height);
    label->setFont(Tahoma(13));
    QPalette blue = label->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(blue);
  }
  const int editTops[] = {157, 197, 237, 277, 317, 357};
  for (int top : editTops) (new QLineEdit(&window))->setGeometry(104, top, 121, 21);
  (new QLineEdit(&window))->setGeometry(104, 421, 321, 21);
  // Each caption names its field, for the accessibility tree as well.
  const QList<QLineEdit*> fields = window.findChildren<QLineEdit*>();
  for (qsizetype i = 0; i < fields.size(); ++i) captions[i]->setBuddy(fields[i]);
  const Control buttons[] = {
      {"Расчёт", 288, 357, 105, 33}, {"Выход", 368, 576, 105, 30}, {"Сброс", 392, 296, 75, 25}};
  for (const Control& c : buttons) {
    auto* button = new QPushButton(QString::fromUtf8(c.caption), &window);
    button->setGeometry(c.left, c.top, c.width, c.height);
  }
  window.findChildren<QPushButton*>().first()->setFont(Tahoma(13));

  window.show();
  return QApplication::exec();
}
