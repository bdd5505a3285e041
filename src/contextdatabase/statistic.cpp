#include "contextdatabase/statistic.h"

Statistic::Statistic()
    : Entity(EntityType_None)
{
}
