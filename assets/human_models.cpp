#include "assets/data_set.h"

namespace zarvo::assets {

void WriteHumanModels(TDataSetWriter& out) { (void)out; }

}  // namespace zarvo::assets
