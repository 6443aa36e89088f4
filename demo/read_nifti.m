function [vol, hdr] = read_nifti(file)
%READ_NIFTI Reads the image of a NIfTI-1 file (.nii, .nii.gz, or a .hdr/.img pair).
%   [VOL, HDR] = READ_NIFTI(FILE) returns the image of FILE as a double array of its extents
%   dim(2:dim(1)+1), in storage order (the first index fastest), with the intensity scaling
%   scl_slope * value + scl_inter applied when scl_slope is nonzero. HDR is a struct with the
%   header fields used: dim, datatype, bitpix, vox_offset, scl_slope, scl_inter, pixdim and
%   the byte order ('l' or 'b'). A .gz file is unpacked into a temporary folder first.
%
%   Data types: uint8, int8, int16, uint16, int32, uint32, float32 and float64. Where MATLAB's
%   niftiread exists it reads the file instead (HDR then holds dim, datatype, pixdim,
%   scl_slope and scl_inter only).
if ~exist(file, 'file')
    error('read_nifti:missing', 'No such file: %s', file);
end
if exist('niftiread', 'file') && exist('niftiinfo', 'file') && ~exist('OCTAVE_VERSION', 'builtin')
    [vol, hdr] = read_with_niftiread(file);
    return;
end

tmp = '';
if numel(file) > 3 && strcmpi(file(end - 2:end), '.gz')
    tmp = tempname();
    mkdir(tmp);
    cleanup = onCleanup(@() remove_folder(tmp));
    unpacked = gunzip(file, tmp);
    file = unpacked{1};
end

[hdr, fid] = read_header(file);
if strcmp(hdr.magic, 'ni1')
    % Header and image in two files: the image is the .img beside the .hdr, from its start.
    fclose(fid);
    [folder, name] = fileparts(file);
    fid = fopen(fullfile(folder, [name '.img']), 'r', hdr.byte_order);
    if fid < 0
        error('read_nifti:image', 'Cannot open the image file of %s.', file);
    end
    offset = 0;
else
    offset = hdr.vox_offset;
end
extents = double(hdr.dim(2:hdr.dim(1) + 1));
types = {2, 'uint8', 8; 256, 'int8', 8; 4, 'int16', 16; 512, 'uint16', 16; ...
         8, 'int32', 32; 768, 'uint32', 32; 16, 'float32', 32; 64, 'float64', 64};
row = find([types{:, 1}] == hdr.datatype, 1);
if isempty(row)
    fclose(fid);
    error('read_nifti:datatype', 'NIfTI data type %d is not supported.', hdr.datatype);
end
if hdr.bitpix ~= types{row, 3}
    fclose(fid);
    error('read_nifti:bitpix', 'bitpix %d does not match the data type %s.', hdr.bitpix, ...
          types{row, 2});
end
fseek(fid, offset, 'bof');
[vol, count] = fread(fid, prod(extents), ['*' types{row, 2}]);
fclose(fid);
if count ~= prod(extents)
    error('read_nifti:short', 'The image holds %d of %d values.', count, prod(extents));
end
vol = double(vol);
if hdr.scl_slope ~= 0 && isfinite(hdr.scl_slope)
    vol = vol * double(hdr.scl_slope) + double(hdr.scl_inter);
end
if numel(extents) == 1
    extents(2) = 1;
end
vol = reshape(vol, extents);
end

function [hdr, fid] = read_header(file)
% The header fields, read in the byte order that makes sizeof_hdr 348.
hdr = struct();
for order = 'lb'
    fid = fopen(file, 'r', order);
    if fid < 0
        error('read_nifti:open', 'Cannot open %s.', file);
    end
    if fread(fid, 1, 'int32') == 348
        hdr.byte_order = order;
        break;
    end
    fclose(fid);
    fid = -1;
end
if fid < 0
    error('read_nifti:format', '%s is not a NIfTI-1 file (sizeof_hdr is not 348).', file);
end
fseek(fid, 40, 'bof');
hdr.dim = fread(fid, 8, 'int16').';
fseek(fid, 70, 'bof');
hdr.datatype = fread(fid, 1, 'int16');
hdr.bitpix = fread(fid, 1, 'int16');
fseek(fid, 76, 'bof');
hdr.pixdim = fread(fid, 8, 'float32').';
hdr.vox_offset = fread(fid, 1, 'float32');
hdr.scl_slope = fread(fid, 1, 'float32');
hdr.scl_inter = fread(fid, 1, 'float32');
fseek(fid, 344, 'bof');
magic = fread(fid, 4, '*char').';
hdr.magic = magic(1:3);
if ~any(strcmp(hdr.magic, {'n+1', 'ni1'})) || hdr.dim(1) < 1 || hdr.dim(1) > 7
    fclose(fid);
    error('read_nifti:format', '%s is not a NIfTI-1 file (magic or dim).', file);
end
end

function [vol, hdr] = read_with_niftiread(file)
info = niftiinfo(file);
vol = double(niftiread(info));
slope = info.MultiplicativeScaling;
if slope ~= 0 && isfinite(slope)
    vol = vol * slope + info.AdditiveOffset;
end
hdr = struct('dim', [numel(info.ImageSize), info.ImageSize], 'datatype', info.Datatype, ...
             'pixdim', info.PixelDimensions, 'scl_slope', slope, ...
             'scl_inter', info.AdditiveOffset);
end

function remove_folder(folder)
if exist(folder, 'dir')
    if exist('OCTAVE_VERSION', 'builtin')
        confirm_recursive_rmdir(false, 'local');
    end
    rmdir(folder, 's');
end
end
