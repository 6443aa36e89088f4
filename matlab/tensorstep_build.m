function files = tensorstep_build(outdir)
%TENSORSTEP_BUILD Compile the tensorstep plug-ins with mex.
%   TENSORSTEP_BUILD compiles every plug-in listed in package/functions.txt of the source tree
%   this file belongs to, with mex, into the folder 'tensorstep_mex' of the current folder, and
%   copies each plug-in's help text and the functions in the MATLAB language beside them: add
%   that folder to the path (addpath) to use them.
%
%   TENSORSTEP_BUILD(OUTDIR) builds into the folder OUTDIR (made if needed).
%
%   FILES = TENSORSTEP_BUILD(...) returns the full names of the plug-ins built, one cell each.
%
%   In MATLAB it builds a .mexa64 (Linux), .mexmaci64 (macOS) or .mexw64 (Windows) with the C++
%   compiler chosen by mex -setup C++: GCC, Clang, Microsoft Visual C++ (2022 or later) or
%   MinGW-w64. In Octave it builds a .mex with the compiler of mkoctfile, with the adapter that
%   gives Octave the 32-bit dimension calls. Either way the plug-ins give the same bits as every
%   other build, from the flags the results depend on:
%     - C++17, and no contraction of multiply-adds, no fast-math: -ffp-contract=off
%       -fno-fast-math (GCC, Clang, MinGW-w64), /fp:precise and never /fp:contract (MSVC);
%     - AVX2 on the AVX2 sources alone (those named *_avx2.cpp): -mavx2 or /arch:AVX2, with
%       TENSORSTEP_ISA_AVX2 defined, the macro that gives a source its role; every other
%       source is built for any x86-64 processor, and the plug-in chooses its path when called;
%     - in MATLAB -compatibleArrayDims, the 32-bit array-dimension calls the plug-ins use;
%     - -pthread with GCC and Clang; with MinGW-w64 -Wa,-muse-unaligned-vector-move and a static
%       runtime (-static), as in the CMake cross-build.
%   The objects go to OUTDIR/objects, a folder for each plug-in.
%
%   Example (from the root of the source tree):
%       addpath('matlab');
%       tensorstep_build('out/mex');
%       rmpath('matlab');          % its help-only files would shadow the plug-ins
%       addpath('out/mex');
%       v = tensor3_ced(rand(32, 32, 32, 'single'));
%
%   See also MEX, TENSOR3_CED.
if nargin < 1
    outdir = fullfile(pwd, 'tensorstep_mex');
end
root = fileparts(fileparts(mfilename('fullpath')));
list = read_list(fullfile(root, 'package', 'functions.txt'));
host = host_flags();
if ~exist(outdir, 'dir')
    mkdir(outdir);
end
outdir = absolute(outdir);

% What every plug-in's MEX build links besides its own sources: the MEX host of the gateways
% and, in Octave, the adapter for the 32-bit dimension calls.
host_sources = {'platform/mex/mex_gateway.cpp'};
host_dirs = {'common', 'gateway', 'platform', 'platform/mex'};
if host.octave
    host_sources{end + 1} = 'platform/octave/adapter.cpp';
end
template = fileread(fullfile(root, 'platform', 'mex', 'mex_entry.cpp.in'));

files = cell(1, numel(list.plugins));
for k = 1:numel(list.plugins)
    p = list.plugins(k);
    objdir = fullfile(outdir, 'objects', p.name);
    if ~exist(objdir, 'dir')
        mkdir(objdir);
    end
    entry = fullfile(objdir, [p.name '_mex.cpp']);
    write_text(entry, strrep(strrep(template, '@NAME@', p.name), '@RECORD@', p.record));
    sources = [{entry}, fullfile_all(root, [p.sources, host_sources])];
    [~, bases] = cellfun(@fileparts, sources, 'UniformOutput', false);
    if numel(unique(bases)) < numel(bases)
        error('tensorstep:tensorstep_build:list', ...
              'Two sources of %s have one name; their objects would share a file', p.name);
    end
    dirs = unique([host_dirs, cellfun(@fileparts, p.sources, 'UniformOutput', false)]);
    includes = strcat('-I', fullfile_all(root, dirs));
    fprintf('tensorstep_build: %s\n', p.name);
    objects = cell(size(sources));
    for s = 1:numel(sources)
        objects{s} = compile(host, sources{s}, includes, objdir);
    end
    files{k} = link(host, objects, outdir, p.name);
    copyfile(fullfile(root, 'matlab', [p.name '.m']), outdir);
end
for k = 1:numel(list.m_names)
    copyfile(fullfile(root, 'matlab', [list.m_names{k} '.m']), outdir);
end
end

function list = read_list(file)
% The compiled functions (name, plug-in record, sources) and the MATLAB-language functions of
% the list.
list.plugins = struct('name', {}, 'record', {}, 'sources', {});
list.m_names = {};
lines = regexp(fileread(file), '\r?\n', 'split');
for k = 1:numel(lines)
    words = regexp(strtrim(lines{k}), '\s+', 'split');
    switch words{1}
        case 'oct'
            if numel(words) < 4
                error('tensorstep:tensorstep_build:list', ...
                      '%s: "%s" is not "oct NAME RECORD SOURCES..."', file, lines{k});
            end
            list.plugins(end + 1) = struct('name', words{2}, 'record', words{3}, ...
                                           'sources', {words(4:end)});
        case 'm'
            list.m_names{end + 1} = words{2};
    end
end
if isempty(list.plugins)
    error('tensorstep:tensorstep_build:list', '%s lists no plug-in', file);
end
end

function host = host_flags()
% The host (MATLAB or Octave) and the compiler's family with the flags of each kind of source.
host.octave = exist('OCTAVE_VERSION', 'builtin') > 0;
if host.octave
    % mkoctfile's compiler: GCC or Clang (MinGW-w64 on Windows).
    host.family = 'gnu';
    if ispc()
        host.family = 'mingw';
    end
else
    cc = mex.getCompilerConfigurations('C++', 'Selected');
    if isempty(cc)
        error('tensorstep:tensorstep_build:compiler', ...
              'No C++ compiler is chosen for mex: run mex -setup C++ first');
    end
    if ispc() && ~isempty(regexpi(cc(1).ShortName, 'mingw', 'once'))
        host.family = 'mingw';
    elseif ispc()
        host.family = 'msvc';
    else
        host.family = 'gnu';
    end
end
switch host.family
    case 'msvc'
        host.compile = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'};
        host.avx2 = {'/arch:AVX2'};
        host.link = {};
    case 'mingw'
        host.compile = {'-std=c++17', '-ffp-contract=off', '-fno-fast-math', ...
                        '-Wa,-muse-unaligned-vector-move'};
        host.avx2 = {'-mavx2'};
        host.link = {'-static'};
    otherwise
        host.compile = {'-std=c++17', '-ffp-contract=off', '-fno-fast-math'};
        host.avx2 = {'-mavx2'};
        host.link = {'-pthread'};
end
end

function object = compile(host, source, includes, objdir)
% One source into an object of objdir, with the flags of its role.
[~, base] = fileparts(source);
avx2 = ~isempty(regexp(source, '_avx2\.cpp$', 'once'));
if host.octave
    % Octave's mex is mkoctfile --mex, which takes the compiler flags from CXXFLAGS alone.
    flags = host.compile;
    defines = {};
    if avx2
        flags = [flags, host.avx2];
        defines = {'-DTENSORSTEP_ISA_AVX2'};
    end
    object = fullfile(objdir, [base '.o']);
    with_flags('CXXFLAGS', flags, @() run_mkoctfile('--mex', '-c', includes{:}, defines{:}, ...
                                                    source, '-o', object));
else
    args = {'-c', '-compatibleArrayDims', '-outdir', objdir, includes{:}};
    if strcmp(host.family, 'msvc')
        flags = host.compile;
        if avx2
            flags{1} = [flags{1} ' ' strjoin(host.avx2, ' ')];
        end
        args = [args, flags];
    else
        flags = host.compile;
        if avx2
            flags = [flags, host.avx2];
        end
        args = [args, {['CXXFLAGS=$CXXFLAGS ' strjoin(flags, ' ')]}];
    end
    if avx2
        args{end + 1} = '-DTENSORSTEP_ISA_AVX2';
    end
    mex(args{:}, source);
    found = dir(fullfile(objdir, [base '.o*']));
    if isempty(found)
        error('tensorstep:tensorstep_build:object', 'mex left no object of %s in %s', source, ...
              objdir);
    end
    object = fullfile(objdir, found(1).name);
end
end

function file = link(host, objects, outdir, name)
% The plug-in from its objects.
if host.octave
    file = fullfile(outdir, [name '.mex']);
    with_flags('LDFLAGS', host.link, @() run_mkoctfile('--mex', objects{:}, '-o', file));
else
    args = {'-compatibleArrayDims', '-outdir', outdir, '-output', name};
    if ~isempty(host.link)
        args{end + 1} = ['LDFLAGS=$LDFLAGS ' strjoin(host.link, ' ')];
    end
    mex(args{:}, objects{:});
    file = fullfile(outdir, [name '.' mexext()]);
end
end

function run_mkoctfile(varargin)
[output, status] = mkoctfile(varargin{:});
if status ~= 0
    error('tensorstep:tensorstep_build:compile', 'mkoctfile %s failed:\n%s', ...
          strjoin(varargin, ' '), output);
end
end

function with_flags(variable, flags, action)
% Runs action with mkoctfile's own value of the variable followed by flags in the environment,
% and puts the variable back as it was.
before = getenv(variable);
restore = onCleanup(@() put_back(variable, before));
setenv(variable, strtrim([strtrim(mkoctfile('-p', variable)) ' ' strjoin(flags, ' ')]));
action();
end

function put_back(variable, value)
if isempty(value)
    unsetenv(variable);
else
    setenv(variable, value);
end
end

function paths = fullfile_all(root, names)
paths = cellfun(@(n) fullfile(root, n), names, 'UniformOutput', false);
end

function folder = absolute(folder)
here = pwd();
back = onCleanup(@() cd(here));
cd(folder);
folder = pwd();
end

function write_text(file, text)
fid = fopen(file, 'w');
if fid < 0
    error('tensorstep:tensorstep_build:write', 'cannot write %s', file);
end
closer = onCleanup(@() fclose(fid));
fwrite(fid, text, 'char');
end
