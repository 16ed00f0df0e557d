#include "catalog/CollectionQuery.h"
