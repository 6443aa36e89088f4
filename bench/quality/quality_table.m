function T = quality_table(rows, itk_program, workdir)
%QUALITY_TABLE PSNR and SSIM of tensor3_ced and its peers on noisy volumes, as a Markdown table.
%   T = QUALITY_TABLE runs, on each test case (the brain with Gaussian noise of 0.03 and 0.06 and
%   Rician noise of 0.06, the shells with 0.3, the tubes with 0.2), every method against the clean
%   volume and prints one Markdown row a case, 'PSNR / SSIM (seconds)' in each cell:
%
%     noisy             the input
%     Gaussian          the Gaussian blur of the best standard deviation (0.3 to 3 voxels)
%     peer              curvature anisotropic diffusion (the ITK program of bench/quality/itk_peer),
%                       tuned over iteration count and conductance; left out without ITK_PROGRAM
%     before            the former defaults (10 steps, Alpha 0.001, dt 1, C from the gradient),
%                       when a function tensor3_ced_before with them is on the path
%     defaults          tensor3_ced(u) (on the Rician case: tensor3_ced(u, 'Noise', 'rician')),
%                       with 'Structure' 'line' on the tubes
%     tuned             tensor3_ced tuned on the clean volume over Alpha, C and the step count
%                       (tune_ced; with 'Noise', 'rician' on the Rician case)
%
%   QUALITY_TABLE(ROWS, ITK_PROGRAM, WORKDIR) takes other cases (rows {name, noise, level,
%   structure}, see demo_volume), the path of the peer program and a folder for its files.
%   T is a struct array of the figures.
if nargin < 1 || isempty(rows)
    rows = {'brain', 'gaussian', 0.03, 'plane'; 'brain', 'gaussian', 0.06, 'plane'
            'brain', 'rician', 0.06, 'plane'; 'shells', 'gaussian', 0.3, 'plane'
            'tubes', 'gaussian', 0.2, 'line'};
end
if nargin < 2
    itk_program = '';
end
if nargin < 3 || isempty(workdir)
    workdir = tempdir();
end
fprintf(['| volume, noise | noisy | Gaussian, best sigma | curvature anisotropic diffusion ' ...
         '(ITK), tuned | former defaults | `tensor3_ced` defaults | `tensor3_ced` tuned |\n' ...
         '|---|---|---|---|---|---|---|\n']);
T = struct('case', {}, 'cells', {});
for r = 1:size(rows, 1)
    [name, noise, level, structure] = rows{r, :};
    [clean, u] = demo_volume(name, noise, level);
    cells = struct('method', {}, 'psnr', {}, 'ssim', {}, 'seconds', {}, 'setting', {});
    cells(end + 1) = measure('noisy', u, clean, 0, '');
    cells(end + 1) = best_gaussian(u, clean);
    if ~isempty(itk_program)
        cells(end + 1) = best_peer(u, clean, itk_program, workdir);
    end
    if exist('tensor3_ced_before', 'file')
        t = tic;
        v = tensor3_ced_before(u, 'Structure', structure, 'Progress', false);
        cells(end + 1) = measure('before', v, clean, toc(t), ''); %#ok<AGROW>
    end
    extra = {'Structure', structure, 'Progress', false};
    if strcmp(noise, 'rician')
        extra = [extra {'Noise', 'rician'}]; %#ok<AGROW>
    end
    t = tic;
    [v, info] = tensor3_ced(u, extra{:});
    cells(end + 1) = measure('defaults', v, clean, toc(t), sprintf('%d steps, dt %.3g', ...
                             info.options.Steps, info.options.dt));
    cells(end + 1) = best_ced(u, clean, extra);
    T(end + 1) = struct('case', sprintf('%s, %s %g', name, noise, level), 'cells', cells);
    fprintf('| %s |', T(end).case);
    for c = 1:numel(cells)
        fprintf(' %.2f / %.3f (%.1f s) |', cells(c).psnr, cells(c).ssim, cells(c).seconds);
    end
    fprintf('\n');
    for c = 1:numel(cells)
        if ~isempty(cells(c).setting)
            fprintf('  %s: %s\n', cells(c).method, cells(c).setting);
        end
    end
    fflush(stdout);
end
end

function cell = measure(method, v, clean, seconds, setting)
[p, s] = quality_measures(v, clean);
cell = struct('method', method, 'psnr', p, 'ssim', s, 'seconds', seconds, 'setting', setting);
end

function cell = best_gaussian(u, clean)
best = -inf;
for sigma = 0.3:0.1:3
    t = tic;
    v = gaussian_blur(double(u), sigma);
    seconds = toc(t);
    p = quality_measures(v, clean);
    if p > best
        best = p;
        cell = measure('Gaussian', v, clean, seconds, sprintf('sigma %.1f', sigma));
    end
end
end

function cell = best_peer(u, clean, program, workdir)
in = fullfile(workdir, 'quality_peer_in.raw');
out = fullfile(workdir, 'quality_peer_out.raw');
write_raw(in, u);
sz = size(u);
sz(end + 1:3) = 1;
best = -inf;
for iterations = [2 5 10 20 40]
    for conductance = [0.5 1 2 4]
        command = sprintf(['ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=1 "%s" "%s" "%s" %d %d %d ' ...
                           '%d %g'], program, in, out, sz, iterations, conductance);
        [status, text] = system(command);
        if status ~= 0
            error('quality_table:peer', 'The peer program failed: %s', text);
        end
        v = reshape(read_raw(out, numel(u)), size(u));
        p = quality_measures(v, clean);
        if p > best
            best = p;
            cell = measure('peer', v, clean, str2double(text), ...
                           sprintf('%d iterations, conductance %g', iterations, conductance));
        end
    end
end
delete(in);
delete(out);
end

function cell = best_ced(u, clean, extra)
% The best of a grid of Alpha, of C relative to the noise estimate and of the step count.
if any(strcmp(extra, 'rician'))
    cell = best_rician(u, clean, extra);
    return;
end
s = double(tensor3_noise_level(single(u)));
best = -inf;
for alpha = [0.01 0.03 0.1 0.3]
    for c0 = [1e-4 1e-2]
        w = u;
        last = -inf;
        for k = 1:40
            t = tic;
            w = tensor3_ced(w, 'Steps', 1, 'dt', 0.5, 'Alpha', alpha, 'C', c0 * s ^ 4, ...
                            'NoiseLevel', s, extra{:});
            p = quality_measures(w, clean);
            if p > best
                best = p;
                setting = sprintf('Alpha %g, C %.3g s^4, %d steps of dt 0.5', alpha, c0, k);
                top = w;
            end
            if p < last
                break;
            end
            last = p;
        end
    end
end
t = tic;
tensor3_ced(u, 'Steps', 1, 'dt', 0.5, extra{:});
steps = sscanf(regexprep(setting, '.*, (\d+) steps.*', '$1'), '%d');
cell = measure('tuned', top, clean, toc(t) * steps, setting);
end

function write_raw(file, v)
fid = fopen(file, 'w');
fwrite(fid, single(v), 'single');
fclose(fid);
end

function cell = best_rician(u, clean, extra)
% The Rician model takes the bias off once, after all steps: each step count is a run of its
% own (C from the data, the contrast of u.^2).
best = -inf;
for alpha = [0.1 0.3]
    last = -inf;
    for k = 1:10
        t = tic;
        v = tensor3_ced(u, 'Steps', k, 'dt', 0.5, 'Alpha', alpha, extra{:});
        seconds = toc(t);
        p = quality_measures(v, clean);
        if p > best
            best = p;
            cell = measure('tuned', v, clean, seconds, ...
                           sprintf('Alpha %g, C from the data, %d steps of dt 0.5', alpha, k));
        end
        if p < last
            break;
        end
        last = p;
    end
end
end

function v = read_raw(file, n)
fid = fopen(file, 'r');
v = fread(fid, n, 'single=>single');
fclose(fid);
end
