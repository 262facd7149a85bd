// The application object: one per process.
//
// It holds the application title (from the program file's name), the icon,
// the main form and the exit code; it shows the main form as the start-up
// show value asks, runs the event loop, shows every failure that escapes a
// command, and ends the program on the main form's close or at the end of the
// desktop session. It installs itself into the forms it creates (their close)
// and into every form's failure handling; the forms never reach up to it.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class QObject;
class TForm;

class TApplication {
 public:
  // Creates the Qt application unless one exists already; what the process
  // needs before that (app/main.cpp, desktop/) is done by then. The program's
  // command line is not handed on: the program takes no options, not even
  // Qt's own. Only the program's own name is passed, as Qt needs one.
  TApplication(int argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Runs the start-up steps; a failure that escapes them is shown in the
  // last-resort box and makes the exit code 1. Returns the exit code.
  int Execute(const std::function<void()>& steps);

  // Creates a form owned by the application; the first becomes the main form.
  // `reference` is empty when the form cannot be created, and the failure
  // goes on upwards.
  template <class Form>
  void CreateForm(Form*& reference) {
    reference = nullptr;
    auto form = std::make_unique<Form>();
    reference = form.get();
    AddForm(std::move(form));
  }

  // Shows the main form and runs the event loop until the terminate request.
  void Run();
  // Asks the event loop to end; returns at once.
  void Terminate();
  // The end of the desktop session: the loop ends without closing the main
  // form first.
  void EndSession();

  // Shows a failure that escaped a command and returns once it was shown.
  void HandleException(std::exception_ptr failure) noexcept;

  QString Title() const { return title_; }
  TForm* MainForm() const { return mainForm_; }
  bool Terminated() const { return terminated_; }

 private:
  void AddForm(std::unique_ptr<TForm> form);
  void ShowFailure(const QString& message);
  void ShowLastResort(const std::exception& failure);

  int qtArgc_ = 1;
  std::unique_ptr<char*[]> qtArgv_;
  std::unique_ptr<QApplication> ownedApplication_;
  QString title_;
  int showCommand_;  // 3 maximised, 7 minimised, anything else normal
  int exitCode_ = 0;
  bool terminated_ = false;
  std::unique_ptr<QObject> sessionEndWatcher_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
};
