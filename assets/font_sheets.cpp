#include "assets/data_set.h"

namespace zarvo::assets {

void WriteFontSheets(TDataSetWriter& out) { (void)out; }

}  // namespace zarvo::assets
