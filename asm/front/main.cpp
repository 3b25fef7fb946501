// quarn: the driver (to be written).
int main() { return 2; }
