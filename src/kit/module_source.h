#pragma once

#include "data/datamodule.h"

// A data source of the data module, or none while the module is missing
// (the control bound to it then shows nothing). Windows name their data
// sources this way: moduleSource(&TDataModule1::DataSourcevbip).
db::DataSource *moduleSource(db::DataSource TDataModule1::*source);
