// Prints the TEDS images of the scenario files as hex, one "name hex" line each; the
// scenario test checks that the files hold exactly these images.
#include "TEDSScenarioMicrophones.h"

#include <iostream>

int main()
{
    std::cout << "freeFieldHalfInch " << ScenarioMicrophones::freeFieldHalfInch().hex() << '\n';
    std::cout << "pressureQuarterInch " << ScenarioMicrophones::pressureQuarterInch().hex() << '\n';
    return 0;
}
