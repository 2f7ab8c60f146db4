// Placeholder window until the main window lands.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label("CalDAV client");
  label.resize(320, 120);
  label.show();
  return app.exec();
}
