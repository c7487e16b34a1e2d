#include "tools/sim/UnitImage.h"

namespace kt9::sim {

// Temperatures and humidities are in tenths, pressures in tenths of a bar,
// state words 0/1, the on/off word 21 (on) or 23 (off).
const std::vector<RegisterValue>& DefaultImage() {
    static const std::vector<RegisterValue> image{
        {256, 235}, {257, 236}, {258, 234}, {259, 235}, {260, 233},  // return air °C
        {261, 165},                                                  // supply air °C
        {264, 305},                                                  // outdoor °C
        {269, 450}, {270, 452}, {271, 448}, {272, 451}, {273, 449},  // return air %RH
        {274, 620},                                                  // outdoor %RH
        {275, 550},                                                  // supply air %RH
        {276, 125},                                                  // return-air diff. pressure
        {279, 0},   {280, 380},                                      // humidifier A, supply V
        {281, 182}, {282, 201},                                      // IF liquid line out/in
        {283, 185}, {284, 182}, {285, 62},  {286, 60},               // high/low pressures
        {287, 352}, {288, 348},                                      // liquid line °C
        {289, 121}, {290, 118},                                      // suction °C
        {291, 721}, {292, 705},                                      // discharge °C
        {293, 190}, {295, 25},                                       // pump outlet, aisle dp
        {298, 241}, {299, 243}, {300, 239}, {301, 240}, {302, 242}, {303, 238}, {316, 460},
        {317, 458}, {318, 462}, {319, 455}, {320, 461}, {321, 457}, {512, 1},  // indoor fan
        {513, 1},   {514, 1},                                                  // compressors
        {519, 1},   {520, 1},                                                  // outdoor fans
        {532, 1},                                                              // unit running
        {537, 1},                                                              // cooling
        {768, 240}, {769, 10},   // temperature setpoint, band
        {770, 500}, {771, 50},   // humidity setpoint, band
        {772, 320}, {773, 150},  // high/low temperature alarm
        {774, 700}, {775, 300},  // high/low humidity alarm
        {1024, 21},              // unit switched on
    };
    return image;
}

}  // namespace kt9::sim
