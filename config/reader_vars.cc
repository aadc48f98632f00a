// The one configuration record of the run, zeroed until start-up reads it.
#include "config/reader_vars.h"

Reader_Vars Var;
