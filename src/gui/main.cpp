// The desktop program: the log opens first, then the application and the
// main window, whose closing ends the program.
#include <QApplication>

#include "support/Log.h"

int main(int argc, char* argv[]) {
  tallyra::support::LogSession log;
  QApplication application(argc, argv);
  return application.exec();
}
