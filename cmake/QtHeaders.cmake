# Parsing Qt's headers is most of what compiling one of our files costs. Each
# build parses them once per set of files that include much the same of them
# (the toolkit and what is built on it, the widget tests that use it, the
# desktop layer's tests), with the flags of that set, and every file of the
# set starts from there (a precompiled header). The desktop layer itself
# includes little of Qt, too little to pay for a set of its own; its tests
# include Qt's test library, which brings most of Qt Gui. The files still
# include what they use, which a build with BUDGET_PRECOMPILED_QT=OFF and no
# unity build (CMAKE_UNITY_BUILD) checks.
option(BUDGET_PRECOMPILED_QT "Parse Qt's headers once per set of files" ON)
# The tests are no part of what is installed, so a build that must not
# precompile the program's headers (a package, whose bytes are compared
# between two builds) may still precompile the tests'.
option(BUDGET_PRECOMPILED_QT_TESTS "Parse Qt's headers once for the widget tests"
       ${BUDGET_PRECOMPILED_QT})

set(BUDGET_QT_LAYER_HEADERS
  <QAbstractButton> <QAccessible> <QAccessibleWidget> <QAction> <QApplication> <QClipboard>
  <QColor> <QCoreApplication> <QEvent> <QFile> <QFont> <QFontMetrics> <QGuiApplication>
  <QHash> <QIcon> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMessageBox> <QMimeData>
  <QPalette> <QPixmap> <QPlainTextEdit> <QPointer> <QProxyStyle> <QPushButton> <QScreen>
  <QString> <QStyle> <QStyleOption> <QTimer> <QWidget> <QWindow>)
set(BUDGET_QT_WIDGET_TEST_HEADERS ${BUDGET_QT_LAYER_HEADERS} <QTest> <QProcess> <QScrollBar>
  <QTemporaryDir> <QTextBlock> <QTextDocument> <QTextLayout>)
set(BUDGET_QT_DESKTOP_TEST_HEADERS <QTest> <QProcess> <QTemporaryDir> <QTimer>)

# Adds a target to a set: the set's first target compiles the headers, the
# others take them from it. All of a set must have the same compile options.
function(budget_precompiled_qt target set)
  if(set MATCHES "_TEST$")
    set(wanted ${BUDGET_PRECOMPILED_QT_TESTS})
  else()
    set(wanted ${BUDGET_PRECOMPILED_QT})
  endif()
  if(NOT wanted)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY BUDGET_PCH_OWNER_${set})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${BUDGET_QT_${set}_HEADERS})
    set_property(GLOBAL PROPERTY BUDGET_PCH_OWNER_${set} ${target})
  endif()
  # A header the compiler cannot take is said, never silently parsed again.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Winvalid-pch>)
endfunction()

# A test that uses the toolkit joins the widget tests' set, one that uses
# the desktop layer alone the desktop tests', once its folder has said what
# it links.
function(budget_precompiled_qt_for_test target)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL budget_join_test_set ${target})")
endfunction()

function(budget_join_test_set target)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(budget_toolkit IN_LIST libraries OR budget_ui IN_LIST libraries)
    budget_precompiled_qt(${target} WIDGET_TEST)
  elseif(budget_desktop IN_LIST libraries)
    budget_precompiled_qt(${target} DESKTOP_TEST)
  else()
    return()
  endif()
  # A test's moc output is included by its source: AUTOMOC's own file for it
  # is empty, and loading the headers would be all it costs.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
