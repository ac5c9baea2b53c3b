#include "app/run_tovrin.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tovrin_CorePlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_AppPlugin)

// The one function the runner looks up in this library.
extern "C" Q_DECL_EXPORT int tovrin_app_main(int argc, char **argv) {
    return tovrin::runTovrin(argc, argv);
}
