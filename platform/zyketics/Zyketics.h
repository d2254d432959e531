/* The C interface of the zero-dimensional plasma-surface kinetics library.
   Every argument is a pointer; file names are writable NUL-terminated
   buffers. Only ZykGetErrorMessages returns a value. Calls without a
   chemistry-set argument act on the set named last. */
#ifndef ZYKETICS_H
#define ZYKETICS_H

#ifdef __cplusplus
extern "C" {
#endif

void ZykPreProcess(int* surfaceChemistry, int* option, char* gasInputFile, char* surfaceInputFile,
                   char* thermoInputFile, char* transportInputFile, char* gasOutputFile,
                   char* surfaceOutputFile, char* transportOutputFile, char* diagnosticsFile,
                   int* chemistrySet);
void ZykSetUnitSystem(int* unitSystem);
void ZykGetChemistrySizes(int* chemistrySet, int* size1, int* size2, int* size3, int* size4, int* size5,
                          int* size6, int* size7, int* size8);
void ZykGetMaterialSizes(int* chemistrySet, int* material, int* size1, int* size2, int* size3, int* size4);

void ZykAll0D_Setup(int* chemistrySet, int* option1, int* problemType, int* option3, int* option4,
                    int* option5, double* reserved, int* option6);
void ZykAll0D_SetupWorkArrays(int* processRank, int* chemistrySet);
void ZykAll0D_SetupBatchInputs(int* chemistrySet, double* timeStep, double* temperature, double* pressure,
                               double* volume, double* reserved, double* area, double* gasMoleFractions,
                               double* siteFractions, double* bulkActivities);
void ZykAll0D_SetupPlasma(int* chemistrySet, double* electronTemperature, double* ionTemperature,
                          double* powerDeposition, double* ionEnergy, double* sheathLossFactor,
                          double* biasPower, double* bohmFactor);

void ZykAll0D_SetPlasmaEtching(int* material);
void ZykAll0D_SetSurfaceTemperature(int* material, double* value);
void ZykAll0D_SetIonEnergy(int* material, double* value);
void ZykAll0D_SetSheathLossFactor(int* material, double* value);
void ZykAll0D_SetBiasPower(int* material, double* value);
void ZykAll0D_SetBohmFactor(int* material, double* value);

void ZykAll0D_SetTransientSolver(double* absoluteTolerance, double* relativeTolerance, int* forceNonnegative);
void ZykAll0D_SetSolverInitialStepTime(double* stepTime);
void ZykAll0D_SetSolverMaximumStepTime(double* stepTime);
void ZykAll0D_SuppressOutput(void);
void ZykAll0D_CalculateROP(void);
void ZykAll0D_Calculate(int* chemistrySet);

void ZykAll0D_GetDepositionThickness(double* thickness);
void ZykAll0D_GetSurfaceSolution(double* siteFractions);

void ZykFinish(void);
const char* ZykGetErrorMessages(int* messageNumber);
void ZykEraseErrorMessages(void);

#ifdef __cplusplus
}
#endif

#endif
