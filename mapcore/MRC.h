#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "mapcore/TiledVoxelArray.h"
#include "mapcore/VoxelArray.h"

// Markers of the path search and the start value of minimum and maximum searches.
#define LARGE_VALUE 1000000
#define VOEXL_PATH_DENSITY -100000
#define VOXEL_PARENT -10
#define SOURCE_VOXEL_PATH_DENSITY 0
#define SOURCE_VOXEL_PARENT -1

// A point in physical map units.
struct Coordinate {
    float xCor;
    float yCor;
    float zCor;
};

// A voxel position in the cube.
struct Index {
    int xIndex;
    int yIndex;
    int zIndex;

    Index() = default;
    Index(int x, int y, int z) : xIndex(x), yIndex(y), zIndex(z) {}
};

using PointList = std::vector<Coordinate>;

// The neighbour a filament is repaired against.
enum FilamentComparisonOrder { NextFilament = 1, PreviousFilament = -1 };

struct RGBColor {
    float red;
    float green;
    float blue;
};

// The density statistics written into a map header.
struct HeaderStatistics {
    float dMin;
    float dMax;
    float dMean;
    float rms;
};

// One word (or block) of the 1024-byte map header: its byte offset, its length and its member.
struct HeaderWord {
    int offset;
    int bytes;
    void* member;
};

// Seven-peak filter templates: template, row (Z offset), column (X offset).
using FilterTemplate = std::vector<std::vector<float>>;

class MRC {
private:
    int nx{}, ny{}, nz{};
    int mode{};
    int nxStart{}, nyStart{}, nzStart{};
    int mx{}, my{}, mz{};
    float xLength{}, yLength{}, zLength{};
    float alpha{}, beta{}, gamma{};
    int mapc{}, mapr{}, maps{};
    float dMin{}, dMax{}, dMean{};
    int ispg{};
    int nsymbt{};
    int extra[25]{};
    char map[4]{};
    int machineStamp{};
    float rms{};
    int nlabl{};
    char label[10][80]{};

public:
    VoxelArray<float> cube;
    TiledVoxelArray<float> pathDensity;
    TiledVoxelArray<int> path;
    float xOrigin{}, yOrigin{}, zOrigin{};

    MRC();
    ~MRC();

    // Map file (one form per program).
    void readMRCFile(std::string inputMRCFile);
    void showMRCFileDescription();
    void writeDataInMRCFormat(std::string outputMRCFile);

    // Voxel size and index mapping.
    double getApixX() const;
    double getApixY() const;
    double getApixZ() const;
    float getCoordinateAtAxisFromIndex(float IndexAtAxis, float originAtAxis, float Api, float startAtAxis);
    int getIndexAtAxisFromCoordinate(float CoordAtAxis, float originAtAxis, float Api, float startAtAxis);
    void getIndexFromCoordinate(float xCoord, int yCoord, float zCoord, Index& seedIndex);
    void getCoordinateFromIndex(int xIndex, int yIndex, int zIndex, Coordinate& coordinate);

    // Marker files (the writer has one style per program; Prennock's form has no id).
    void readCoordinateFromCMMFile(PointList& seeds, std::string inputFilename);
    void writeDataInCMMFormat(std::string outputFile, PointList coordinates, std::string filamentName, int dataID);
    void writeDataInCMMFormat(std::string outputFile, PointList coordinates, std::string filamentName);

    // Whole-map statistics and normalisation (one form per program).
    float minDensity();
    float maxDensity();
    float meanDensity();
    void normalizeDensity();

    // Path search.
    void resetPathDensity(Index voxel, int windowSizeInX);
    void setInitialPathDensity(Index voxel, int windowSizeInX);
    void setInitialDensity(Index voxel, int windowSizeInX);
    void resetDensityOfBoundingBox(Index voxel, int windowSizeInX);
    void findNextReferenceVoxel(Index refvoxel, Index& newRefVoxel, int stepSize, int xShift,
                                float& avgDensityinBoundingBox);
    void findMaxDenseVoxelFromTopRow(Index& voxel, int xWindowSizeLeft, int xWindowSizeRight, int boundinBoxSize,
                                     float& avgDensityinBoundingBox);
    void averageDensityAlongZ(Index index, float& avgDensity);
    void averageDensityOnMultipleZPlane(Index index, float& avgDensity);

    // Step loop (filament form in Skelmar, membrane form in Halvesk and Dovrine).
    void traceFilament(Index startVoxel, Index endVoxel, PointList& maxDensityVoxels, int maximumXShiftInBoundngBox,
                       int filamentID);

    // Filament phase 1.
    void readSeedPointsNTraceFilaments(std::string seedFilename);
    void traceFilamentsWithStepSize(PointList seeds, int maximumXShiftInBoundngBox);
    float getNumberOfOverlappingSegments();
    void readNSortFilamentFromCMM(std::string filename, PointList& filament);

    // Filament geometry and neighbour tests.
    void findXCrspndToY(float y, PointList filament, float& x);
    void findZCrspndToY(float y, PointList filament, float& z);
    bool isPointOnFilament(float y, PointList filament);
    bool doesOverlap(float x1, float z1, float x2, float z2);
    bool doesDiverge(float x1, float z1, float x2, float z2);
    void checkOverlapping(PointList filamentA, PointList filamentB, bool& found, float& restartY);
    void checkDiversion(PointList filamentA, PointList filamentB, bool& found, float& restartY);
    void goBackwardUntilNoIntersectionOrDiversion(float y, PointList filamentA, PointList filamentB, float& restartY);
    float calculateXcoordDistanceBetweenFilamentEndpoints(int i, int j);

    // Filament repair.
    void fixAllFilament(float restartY, PointList filamentA, PointList filamentB, int depth, int side,
                        FilamentComparisonOrder order, int id);
    void retraceFilament(Index sourceVoxel, Index startVoxel, Index endVoxel, PointList& path, int left, int right,
                         int depth);
    void findMaxDenseVoxelFromRow(Index& voxel, int left, int right);
    void getPathBeforeIntersection(float y, PointList filament, PointList& out);
    void mergePath(PointList first, PointList second, PointList& out);

    // Filament phase 2.
    void findNFixOverlapingFilaments();
    void retracingStep2();

    // Smoothing.
    void smoothFilamentWithID(int id);
    void smoothFilamentWithID(int id, int passes);
    void smoothFilamentWithFilename(std::string filename, PointList& filament);
    void smoothFilamentUsingInterpolation(PointList& filament, int passes);
    void smoothFilamentUsingInterpolation(PointList& filament);
    void copyFilamentCoordinates(PointList& destination, PointList source);

    // Accuracy evaluation and the auxiliary marker writers.
    void readAndCalculateAccuracy();
    void writeDataInCMMFormatWithColor(std::string outputFile, PointList coordinates, std::string filamentName,
                                       int dataID, RGBColor color);
    void writeIntersectionDataInCMMFormat(std::string outputFile, PointList coordinates, std::string filamentName);

    // Filament seed finder.
    void findSeedPointsFromMRC(int yIndex, std::string outputFolder);
    void findSeedPointsFromMRC();
    void initializeGaussianPeakCube();
    void copyGaussianPeakCubeToMRCCube(int yIndex, int halfWidth);
    void calculatePeakValue(float& value, int a, int b, float meanA, float meanB, float sigmaA, float sigmaB);
    void generateSevenPeaksGaussianMatrix(std::vector<FilterTemplate>& templates);
    void findCenterOfMass(int yIndex, int& centerX, int& centerZ);
    void findTheMaximumDensityPointAtYCrossSection(int yIndex, PointList& seeds);
    void findTheMaximumDensityPointAtYCrossSection(int yIndex);
    void writeInPDBFormat(std::string outputFile, PointList coordinates);

    // Membrane drivers (Velquist's and Dovrine's form; Halvesk's form with the cluster files).
    void DetectAndTraceMembrane(std::string mrcFilepath, int yCrossSectionOfMembraneSeed, int directionOfMembrane,
                                std::string outputDirectory);
    void DetectAndTraceMembrane(std::string mrcFilepath, int yCrossSectionOfMembraneSeed, int directionOfMembrane,
                                std::string outputDirectory, std::vector<std::string> CMMFiles);

    // Averaged map.
    void makeDensityNonNegetive();
    void setMRCHeader(MRC& avgMRC);
    void averageAlongXZDirection(MRC& avgMRC, std::string outputDirectory);
    void writeAveragedMapInMRCFormat(std::string outputMRCFile, MRC& avgMRC);

    // Membrane seed detection.
    void detectMembraneSeedPoints(int yIndex, std::vector<PointList>& clusters, std::string outputDirectory);
    float numberOfNeighborAboveThreashold(int xIndex, int yIndex, int zIndex, float minThreshold, int stepAlongY);
    float meanDensityInSection(int xBegin, int xEnd, int yBegin, int yEnd, int zBegin, int zEnd);
    float standardDeviationInSection(int xBegin, int xEnd, int yBegin, int yEnd, int zBegin, int zEnd, float mean);
    float maxDensityInSection(int xBegin, int xEnd, int yBegin, int yEnd, int zBegin, int zEnd);

    // Membrane tracing.
    void readSeedPointsNTraceMembrane(PointList seedpoints, std::vector<PointList>& membraneSegment);
    void traceMembraneSegmentWithStepSize(PointList seedpoints, int maximumXShiftInBoundngBox, int endIndexY,
                                          std::vector<PointList>& membraneSegment);
    void fixNWriteMembrane(std::vector<PointList> membraneSegment, int arcID);

private:
    // Shared by the program forms of the map file operations.
    static constexpr std::size_t headerWordCount = 33;
    std::array<HeaderWord, headerWordCount> headerLayout();
    void loadMapFile(const std::string& inputMRCFile);
    void allocatePathArrays();
    void printHeaderLines();
    void writeHeader(std::ostream& out, const HeaderStatistics& statistics);
    void writeMapFile(const std::string& outputMRCFile);
    HeaderStatistics headerStatistics() const;
    bool contains(const Index& voxel) const;

    // Private helpers of the other subsystems go below, each under its subsystem's name.

    // Membrane seed detection: the start of Velquist's and Dovrine's runs.
    std::string readMapForSeedDetection(const std::string& mrcFilepath, int yCrossSectionOfMembraneSeed,
                                        int directionOfMembrane, std::string outputDirectory);
};
