#include "utility/app_options.h"

TAppOptions& AppOptions() {
    static TAppOptions options;
    return options;
}
